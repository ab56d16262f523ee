// Stands in for a program whose version resource is read; it does nothing.
int main()
{
    return 0;
}
